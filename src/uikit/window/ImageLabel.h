#pragma once

#include <QLabel>

// Shows a picture of the resource folder by name ("imageName"), scaled to the label's size with its aspect kept.
class ImageLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)

public:
    explicit ImageLabel(QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QString m_imageName;
};
