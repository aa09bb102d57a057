#pragma once

#include <QIconEngine>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>

// An icon of one 16 x 16 picture that is drawn for 1, 2 and 3 device
// pixels per pixel, each only when something first asks for it: a plain
// screen never pays for the larger two. It answers as an icon made of the
// three pixmaps would (the picture of the nearest ratio, scaled down, never
// up; the style's look for the other modes), with an optional picture of
// its own for the disabled mode.
class DrawnIconEngine : public QIconEngine {
public:
    // Draws the picture at 16 * scale device pixels, its ratio set to scale.
    using Draw = std::function<QPixmap(int scale)>;

    explicit DrawnIconEngine(Draw normal, Draw disabled = {});

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override { return false; }

    // How many of the pictures have been drawn so far (for tests).
    int DrawnCount() const;

private:
    static constexpr int Scales = 3;
    struct Pictures {
        Draw Normal;
        Draw Disabled;
        std::array<QPixmap, Scales> NormalAt;
        std::array<QPixmap, Scales> DisabledAt;
    };

    const QPixmap& Picture(int scale, bool disabled);
    // The picture an icon of all three would pick for a device pixel ratio.
    static int ScaleFor(qreal ratio);

    std::shared_ptr<Pictures> pictures;
};
