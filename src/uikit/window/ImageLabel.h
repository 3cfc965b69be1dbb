#pragma once

#include <QLabel>

// Shows a picture of the resource folder by name ("imageName"), scaled to the label's size with its aspect kept:
// whole within the label, or, for a banner ("fill"), covering the whole label and cut at its edges.
class ImageLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
    Q_PROPERTY(bool fill READ fills WRITE setFill)

public:
    explicit ImageLabel(QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    bool fills() const { return m_fill; }
    void setFill(bool fill);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QString m_imageName;
    bool m_fill = false;
};
