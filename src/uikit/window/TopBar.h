#pragma once

#include <QVariant>
#include <QWidget>

#include <optional>

// A bar whose two upper corners are rounded by "layerCornerRadius" (the lower ones stay square), filled with
// "fillColor" (a theme colour name or QColor; "backgroundUIColor" in .ui files sets it too).
class TopBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double layerCornerRadius READ layerCornerRadius WRITE setLayerCornerRadius)
    Q_PROPERTY(QVariant fillColor READ fillColor WRITE setFillColor)

public:
    explicit TopBar(QWidget* parent = nullptr);

    double layerCornerRadius() const { return m_radius; }
    void setLayerCornerRadius(double radius);
    QVariant fillColor() const;
    void setFillColor(const QVariant& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius = 0.0;
    std::optional<QColor> m_fill;
};
