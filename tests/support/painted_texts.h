/*
 * Captures drawn text without producing pixels: a paint device of a given size lends QPainter an
 * engine whose drawing calls do nothing except for text, which is appended to a list. The helper
 * function paints once on such a device and returns that list. The engine ignores clipping and
 * other painter state, so a text counts as drawn even where it would not be visible.
 */
#pragma once

// The texts a painting routine draws, in drawing order (for delegates that paint their rows).

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>

#include <functional>

namespace lumora::test {

class TextRecordingEngine : public QPaintEngine
{
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    // One drawText call can add several entries, as Qt passes text on in runs of one script and
    // font.
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    Type type() const override { return User; }
    QStringList texts;
};

class TextRecorder : public QPaintDevice
{
public:
    TextRecorder(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }
    ~TextRecorder() override = default;
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Fixed at 96 so font sizes do not depend on the screen: 12 points come out as 16
            // pixels.
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    int m_width;
    int m_height;
    // Mutable because paintEngine() is const yet must return a pointer the painter can write
    // through.
    mutable TextRecordingEngine m_engine;
};

inline QStringList paintedTexts(int width, int height, const std::function<void(QPainter &)> &paint)
{
    TextRecorder recorder(width, height);
    {
        // Lives in its own scope so painting has ended before the texts are read and the device
        // goes away.
        QPainter painter(&recorder);
        paint(painter);
    }
    return recorder.texts();
}

} // namespace lumora::test
