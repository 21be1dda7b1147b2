#pragma once

#include <QImage>
#include <QWidget>

// The logo preview of the settings page: the image in an 80 by 80 circle, scaled to fit inside,
// when `path` names a readable image; otherwise a 60 by 60 circle with a rocket icon.
class LogoPreview final : public QWidget {
    Q_OBJECT
public:
    explicit LogoPreview(QWidget *parent = nullptr);
    void setPath(const QString &path);
    bool showsImage() const { return !_image.isNull(); }
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
};
