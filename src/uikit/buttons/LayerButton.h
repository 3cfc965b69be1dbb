#pragma once

#include "uikit/buttons/ButtonLayers.h"

#include <QAbstractButton>

// What the layer-drawn buttons (HXButton, SomeButton) share: the face's shape attributes, the image and the room
// they need. Subclasses pick the colours and paint with face().
//
// In .ui files set the attributes with stdset="0": "cornerRadius", "borderWidth", "spacing", "imagePosition"
// ("left", "right", "above", "below", "only", "none", "overlaps"), "imageHugsTitle" and "imageName".
class LayerButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(double cornerRadius MEMBER m_cornerRadius NOTIFY lookChanged)
    Q_PROPERTY(double borderWidth MEMBER m_borderWidth NOTIFY lookChanged)
    Q_PROPERTY(double spacing MEMBER m_spacing NOTIFY lookChanged)
    Q_PROPERTY(QString imagePosition MEMBER m_imagePosition NOTIFY lookChanged)
    Q_PROPERTY(bool imageHugsTitle MEMBER m_imageHugsTitle NOTIFY lookChanged)
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)

public:
    explicit LayerButton(QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    QSize sizeHint() const override;

Q_SIGNALS:
    void lookChanged();

protected:
    ButtonLayers::Face face() const;

private:
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    double m_spacing = 0;
    QString m_imagePosition;
    bool m_imageHugsTitle = true;
    QString m_imageName;
};
