/*
 * Draws message or byte counts over capture time as one line per protocol and direction, and lets
 * the mouse zoom in or pick a time. The shown range is either the whole timeline or a stored zoom;
 * from it, the plot's width and an optional fixed interval follow the interval and the counts.
 * Counting is put off until a paint or a caller needs the values, and the result is cached until
 * the statistics, range, interval or measure differ. Positions on screen and stamps are converted
 * by one pair of functions that painting and mouse handling share.
 */
#include "window/io_graph.h"

#include "analysis/protocol_names.h"
#include "window/traffic_statistics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The lines' looks, by queue index: the colours of the protocols' top lines.
struct LineLook {
    // Without an alpha byte, as QColor::fromRgb ignores it and gives an opaque colour.
    QRgb colour;
    Qt::PenStyle style;
    const char* name;
};
// Indexed by the line number of IoBins, so the order must stay that of the lines counted there.
constexpr LineLook kLineLooks[IoBins::kLines] = {
    {0x800080, Qt::SolidLine, "GateKeeper c2s"}, {0x800080, Qt::DashLine, "GateKeeper s2c"},
    {0x0000ff, Qt::SolidLine, "Auth c2s"},       {0x0000ff, Qt::DashLine, "Auth s2c"},
    {0x008000, Qt::SolidLine, "Game c2s"},       {0x008000, Qt::DashLine, "Game s2c"},
};

constexpr int kLegendHeight = 24;
constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 16;
constexpr int kBottomMargin = 42;
// Auto intervals are at least this wide on screen.
constexpr double kPixelsPerInterval = 4;
// Time labels are at least this far apart.
constexpr double kPixelsPerTimeLabel = 96;
// A press that moves less than this is a click, not a drag.
constexpr int kDragPixels = 4;
// The narrowest range a zoom shows: ten of the finest intervals.
constexpr double kNarrowestRange = 10.0 * kStampUnitsPerMs;
constexpr double kWheelZoomPerStep = 0.8;

constexpr double kUnitsPerMs = double(kStampUnitsPerMs);

// Steps between time labels: the intervals, then hours.
std::vector<int64_t> timeLabelStepsMs() {
    // Ascending, since the painting takes the first step whose labels are far enough apart.
    std::vector<int64_t> steps;
    for (const GraphInterval& interval : graphIntervals()) steps.push_back(interval.ms);
    for (const int64_t hours : {2, 3, 6, 12, 24, 48, 96, 168, 336, 720, 1440, 2880, 8760})
        steps.push_back(hours * 3600000);
    return steps;
}

// h:mm:ss.fff, with as many decimals as the step between labels needs and
// hours only when there are some.
QString clockText(double ms, int64_t stepMs) {
    const int decimals = stepMs < 10 ? 3 : stepMs < 100 ? 2 : stepMs < 1000 ? 1 : 0;
    // Rounds before splitting into hours, minutes and seconds, so that a carry reaches the
    // minutes: 59999.7 ms with whole seconds becomes 60000 and reads 1:00, not 0:60.
    const double roundedMs = std::round(ms / std::pow(10.0, 3 - decimals)) * std::pow(10.0, 3 - decimals);
    const auto totalMs = int64_t(roundedMs);
    const int64_t hours = totalMs / 3600000;
    const int64_t minutes = totalMs / 60000 % 60;
    const double seconds = double(totalMs % 60000) / 1000.0;
    // The width counts two digits of seconds, the point and the decimals, so 5.25 s with three
    // decimals is padded to 05.250.
    const QString secondsText =
        QStringLiteral("%1").arg(seconds, decimals == 0 ? 2 : 3 + decimals, 'f', decimals, QLatin1Char('0'));
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

// A count as the axis shows it: in full below ten thousand, else with k, M or G.
QString countText(double value) {
    if (value < 10000) return QString::number(int64_t(std::round(value)));
    const char* suffixes[] = {"k", "M", "G", "T"};
    // The value is at least 10000 here, so the loop runs at least once and suffix becomes a valid
    // index: 12345 turns into 12.345 with suffix 0, shown as 12.3k.
    int suffix = -1;
    while (value >= 1000 && suffix < 3) {
        value /= 1000;
        ++suffix;
    }
    return QString::number(value, 'g', 3) + QLatin1String(suffixes[suffix]);
}

// A step of 1, 2 or 5 times a power of ten that cuts the range into at most `most` steps.
double niceStep(double range, int most) {
    if (range <= 0) return 1;
    // A range of 37 in 5 steps gives raw 7.4 and power 1; 1, 2 and 5 are too small, so the step is
    // 10. Steps below 1 are raised to 1, as the values are whole counts.
    const double raw = range / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw) return std::max(1.0, factor * power);
    return std::max(1.0, 10 * power);
}

}  // namespace

IoGraph::IoGraph(const TrafficStatistics& statistics, QWidget* parent) : QWidget(parent), statistics_(statistics) {
    setMinimumSize(360, 200);
    setMouseTracking(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // New counts just repaint, so a zoom stays where it is; a reset of the statistics drops the
    // zoom, whose stamps belonged to the earlier messages.
    connect(&statistics_, &TrafficStatistics::changed, this, &IoGraph::onStatisticsChanged);
    connect(&statistics_, &TrafficStatistics::reset, this, &IoGraph::resetZoom);
}

void IoGraph::setMeasure(IoBins::Measure measure) {
    // No recount is needed here: countIntervals compares the measure with that of its cached
    // counts.
    measure_ = measure;
    update();
    emit viewChanged();
}

void IoGraph::setFixedInterval(std::optional<int64_t> intervalMs) {
    fixedIntervalMs_ = intervalMs;
    // Must follow the assignment, because the limit depends on the interval now in force. A range
    // shrunk here stays as a zoom, even if a coarser interval is chosen later.
    limitToMaxIntervals();
    update();
    emit viewChanged();
}

int64_t IoGraph::intervalMs() const {
    if (fixedIntervalMs_) return *fixedIntervalMs_;
    // A plot 800 pixels wide has room for 200 intervals of 4 pixels, so a range of 60 s gets 500
    // ms.
    const Range range = shownRange();
    return intervalToFit((range.to - range.from) / kUnitsPerMs, std::max(1, plotRect().width()) / kPixelsPerInterval)
        .ms;
}

IoGraph::Range IoGraph::fullRange() const {
    const TimelineIndex& timeline = statistics_.timeline();
    // One second from the clock's zero, so that the axis conversions have a range to divide by
    // before there are messages.
    if (timeline.empty()) return {0, 1000 * kUnitsPerMs};
    const double from = double(timeline.lowestStamp());
    // The last message lies inside the range; a lone one gets a second around it.
    const double to = std::max(double(timeline.highestStamp()) + 1, from + kNarrowestRange);
    // The end is exclusive, hence the 1 added to the highest stamp. With a single message the
    // range runs for kNarrowestRange, 10 ms, from its stamp.
    return {from, to};
}

// Without a zoom the range is worked out anew at every call and so follows a growing timeline; a
// zoom stays fixed.
IoGraph::Range IoGraph::shownRange() const { return zoomed_ ? zoom_ : fullRange(); }

double IoGraph::viewFrom() const { return shownRange().from; }
double IoGraph::viewTo() const { return shownRange().to; }

void IoGraph::zoomTo(double from, double to) {
    if (to < from) std::swap(from, to);
    // Widens a range that is too narrow around its centre: 20 to 24 ms becomes 17 to 27 ms. The
    // start can fall below zero this way, which is why the counting and the click handling clamp
    // to zero.
    if (to - from < kNarrowestRange) {
        const double centre = (from + to) / 2;
        from = centre - kNarrowestRange / 2;
        to = centre + kNarrowestRange / 2;
    }
    zoom_ = {from, to};
    zoomed_ = true;
    limitToMaxIntervals();
    update();
    emit viewChanged();
}

void IoGraph::resetZoom() {
    zoomed_ = false;
    // With a fine fixed interval the full range may be too long, in which case this sets a zoom
    // again.
    limitToMaxIntervals();
    update();
    emit viewChanged();
}

// A fine interval of the user's over a long range would make millions of
// intervals, and so would an hour over years of a clock that wrapped at
// every message: the range shrinks around its centre instead.
void IoGraph::limitToMaxIntervals() {
    const Range range = shownRange();
    const double widest = kMaxIntervals * double(intervalMs()) * kUnitsPerMs;
    if (range.to - range.from <= widest) return;
    const double centre = (range.from + range.to) / 2;
    // Both ends use the clamped start, so a range pushed up to zero keeps its full width.
    zoom_ = {std::max(0.0, centre - widest / 2), std::max(0.0, centre - widest / 2) + widest};
    zoomed_ = true;
}

QRect IoGraph::plotRect() const {
    // At least one pixel each way, since the conversions between pixels and stamps divide by the
    // width.
    return QRect(kLeftMargin, kLegendHeight + 8, std::max(1, width() - kLeftMargin - kRightMargin),
                 std::max(1, height() - kLegendHeight - 8 - kBottomMargin));
}

double IoGraph::timeAtX(double x) const {
    const QRect plot = plotRect();
    const Range range = shownRange();
    // Inverse of xOfTime. With the plot starting at 64 and 800 wide, x = 464 is the middle of the
    // range.
    return range.from + (x - plot.left()) * (range.to - range.from) / plot.width();
}

double IoGraph::xOfTime(double stamp) const {
    const QRect plot = plotRect();
    const Range range = shownRange();
    return plot.left() + (stamp - range.from) * plot.width() / (range.to - range.from);
}

void IoGraph::countIntervals() {
    const Range range = shownRange();
    const int64_t interval = intervalMs();
    // Painting, values() and firstInterval() all come through here, so a repeated call with
    // nothing changed must cost little. Comparing the doubles exactly is enough, as an unchanged
    // range is computed from the same numbers.
    if (counted_.version == statistics_.version() && counted_.from == range.from && counted_.to == range.to &&
        counted_.intervalMs == interval && counted_.measure == measure_)
        return;
    counted_.version = statistics_.version();
    counted_.from = range.from;
    counted_.to = range.to;
    counted_.intervalMs = interval;
    counted_.measure = measure_;
    const double unitsPerInterval = double(interval) * kUnitsPerMs;
    // Whole intervals that cover the range, at least one: 120 to 330 ms in steps of 100 ms gives
    // first 1 and last 4, so intervals 1 to 3. Those at the edges are counted in full though
    // partly outside the view.
    const auto first = int64_t(std::floor(std::max(0.0, range.from) / unitsPerInterval));
    const auto last = std::max(first + 1, int64_t(std::ceil(std::max(0.0, range.to) / unitsPerInterval)));
    counted_.firstInterval = first;
    const auto count = std::size_t(last - first);
    const IoBins& bins = statistics_.bins();
    for (int line = 0; line < IoBins::kLines; ++line) {
        std::vector<double>& values = counted_.values[std::size_t(line)];
        if (!bins.hasLine(line)) {
            // An empty vector marks a line without messages; the drawing and the legend skip it.
            values.clear();
        } else if (bins.serves(interval)) {
            bins.sum(line, interval, first, count, measure_, values);
        } else {
            // Starts at zero for the scan of the messages below, which adds to these values.
            values.assign(count, 0.0);
        }
    }
    // The scan is for intervals that the bins cannot add up, such as 500 ms once the bins are 1 s
    // wide.
    if (bins.serves(interval)) return;
    const auto intervalUnits = uint64_t(unitsPerInterval);
    statistics_.timeline().scan(statistics_.model(), uint64_t(first) * intervalUnits, uint64_t(last) * intervalUnits,
                                [&](uint64_t, uint64_t stamp, int line, uint64_t payloadBytes) {
                                    std::vector<double>& values = counted_.values[std::size_t(line)];
                                    const auto index = std::size_t(int64_t(stamp / intervalUnits) - first);
                                    // A stamp before the first interval would turn into a huge
                                    // unsigned index, so this one comparison rejects both sides,
                                    // as well as a line whose vector was left empty.
                                    if (index < values.size())
                                        values[index] += measure_ == IoBins::Measure::Messages ? 1.0 : double(payloadBytes);
                                });
}

const std::vector<double>& IoGraph::values(int line) {
    // The reference returned points into the cache, so its contents change with the next recount.
    // Index 0 is the interval that firstInterval() gives.
    countIntervals();
    return counted_.values[std::size_t(line)];
}

int64_t IoGraph::firstInterval() {
    countIntervals();
    return counted_.firstInterval;
}

// Leaves the counting to the paint; Qt merges several update() calls into one, so a burst of
// changes is counted once for it.
void IoGraph::onStatisticsChanged() { update(); }

void IoGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The automatic interval depends on the plot's width, so a resize can change it.
    emit viewChanged();
}

void IoGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect plot = plotRect();
    const QFontMetrics metrics = fontMetrics();
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    if (statistics_.timeline().empty()) {
        painter.setPen(Qt::darkGray);
        painter.drawText(plot, Qt::AlignCenter, tr("No messages counted yet"));
        return;
    }
    countIntervals();
    const Range range = shownRange();
    const int64_t interval = counted_.intervalMs;
    const double unitsPerInterval = double(interval) * kUnitsPerMs;

    double highest = 0;
    for (const std::vector<double>& values : counted_.values)
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double centre = (double(counted_.firstInterval + int64_t(i)) + 0.5) * unitsPerInterval;
            // An interval whose centre is out of view does not affect the scale, or a peak just
            // beyond the edge would flatten the lines shown.
            if (centre >= range.from && centre < range.to) highest = std::max(highest, values[i]);
        }
    const double yStep = niceStep(std::max(1.0, highest), 5);
    // The top is a whole number of steps: a highest value of 37 gives steps of 10 and a top of 40.
    // The loop over the grid goes half a step further, so that rounding cannot lose the top label.
    const double yTop = std::max(yStep, std::ceil(highest / yStep) * yStep);
    const auto yOf = [&](double value) { return plot.bottom() - value * (plot.height() - 1) / yTop; };

    // Grid and labels of the value axis.
    for (double value = 0; value <= yTop + yStep / 2; value += yStep) {
        const int y = int(std::round(yOf(value)));
        painter.setPen(QColor(0xe8, 0xe8, 0xe8));
        if (value > 0) painter.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y - metrics.height() / 2, kLeftMargin - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, countText(value));
    }
    // Grid and labels of the time axis.
    const double rangeMs = (range.to - range.from) / kUnitsPerMs;
    // The widest step stands when none leaves enough room. On 800 pixels for 60 s, 5 s labels
    // would be 67 pixels apart and 10 s labels 133, so 10 s is taken.
    int64_t labelStepMs = timeLabelStepsMs().back();
    for (const int64_t step : timeLabelStepsMs()) {
        if (plot.width() * double(step) / rangeMs >= kPixelsPerTimeLabel) {
            labelStepMs = step;
            break;
        }
    }
    const double labelStepUnits = double(labelStepMs) * kUnitsPerMs;
    // Starts at a multiple of the step rather than at the range's start, so labels stay on round
    // times when the view moves.
    for (double stamp = std::ceil(range.from / labelStepUnits) * labelStepUnits; stamp < range.to;
         stamp += labelStepUnits) {
        const int x = int(std::round(xOfTime(stamp)));
        painter.setPen(QColor(0xe8, 0xe8, 0xe8));
        painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
        painter.setPen(Qt::black);
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        painter.drawText(QRect(x - 60, plot.bottom() + 4, 120, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         clockText(stamp / kUnitsPerMs, labelStepMs));
    }
    painter.setPen(Qt::black);
        painter.drawText(QRect(plot.left(), plot.bottom() + 4 + metrics.height(), plot.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     tr("Capture time (h:mm:ss, each capture's clock unwrapped); %1 per interval of %2")
                         .arg(measure_ == IoBins::Measure::Messages ? tr("messages") : tr("payload bytes"),
                              intervalName(interval)));

    // The lines, within the plot: a point per interval, or where intervals
    // are narrower than a pixel, the lowest and highest of each pixel's.
    painter.save();
    painter.setClipRect(plot.adjusted(1, 1, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double pixelsPerInterval = plot.width() * unitsPerInterval / (range.to - range.from);
    for (int line = 0; line < IoBins::kLines; ++line) {
        const std::vector<double>& values = counted_.values[std::size_t(line)];
        if (values.empty()) continue;
        QPen pen(QColor::fromRgb(kLineLooks[line].colour), 1.5, kLineLooks[line].style);
        pen.setCosmetic(true);
        painter.setPen(pen);
        QPolygonF points;
        if (pixelsPerInterval >= 1) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                const double x = xOfTime((double(counted_.firstInterval + int64_t(i)) + 0.5) * unitsPerInterval);
                // Keeps one interval beyond either edge, so that the line runs on to the border,
                // where the clip cuts it.
                if (x < plot.left() - pixelsPerInterval || x > plot.right() + pixelsPerInterval) continue;
                points << QPointF(x, yOf(values[i]));
            }
        } else {
            // -1 marks a pixel column without an interval, which no count can equal. Values 3, 0
            // and 7 in one column give low 0 and high 7.
            std::vector<std::pair<double, double>> columns(std::size_t(plot.width()), {-1, -1});
            for (std::size_t i = 0; i < values.size(); ++i) {
                const double x = xOfTime((double(counted_.firstInterval + int64_t(i)) + 0.5) * unitsPerInterval);
                const auto column = int64_t(std::floor(x)) - plot.left();
                if (column < 0 || column >= int64_t(columns.size())) continue;
                auto& [low, high] = columns[std::size_t(column)];
                low = low < 0 ? values[i] : std::min(low, values[i]);
                high = std::max(high, values[i]);
            }
            // The highest as the line, the spread below it as thin strokes.
            QVector<QLineF> spreads;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                // Skipped columns add no point; the line joins their neighbours.
                if (columns[column].first < 0) continue;
                const double x = plot.left() + double(column) + 0.5;
                points << QPointF(x, yOf(columns[column].second));
                if (columns[column].first < columns[column].second)
                    spreads << QLineF(x, yOf(columns[column].first), x, yOf(columns[column].second));
            }
            QColor spreadColour = QColor::fromRgb(kLineLooks[line].colour);
            spreadColour.setAlpha(0x50);
            painter.setPen(QPen(spreadColour, 1));
            // Drawn before the line itself, so that the line lies on top.
            painter.drawLines(spreads);
        }
        // Qt draws a cosmetic pen of one pixel directly; a wider one is
        // stroked into an outline and filled, which takes seconds for a
        // line of a point per pixel.
        if (points.size() > plot.width() / 4) pen.setWidthF(1);
        painter.setPen(pen);
        painter.drawPolyline(points);
    }
    // Ends the clipping to the plot, as the legend lies above it.
    painter.restore();

    // The legend: the lines that have messages.
    int x = kLeftMargin;
    for (int line = 0; line < IoBins::kLines; ++line) {
        if (counted_.values[std::size_t(line)].empty()) continue;
        QPen pen(QColor::fromRgb(kLineLooks[line].colour), 2, kLineLooks[line].style);
        painter.setPen(pen);
        const int y = kLegendHeight / 2 + 2;
        painter.drawLine(x, y, x + 24, y);
        painter.setPen(Qt::black);
        const QString name = QString::fromLatin1(kLineLooks[line].name);
        painter.drawText(QPoint(x + 30, y + metrics.ascent() / 2 - 1), name);
        x += 30 + metrics.horizontalAdvance(name) + 18;
    }

    if (dragFromX_) {
        const int left = std::min(*dragFromX_, dragToX_);
        const int right = std::max(*dragFromX_, dragToX_);
        painter.fillRect(QRect(left, plot.top(), right - left, plot.height()), QColor(0x30, 0x60, 0xc0, 0x40));
    }
}

void IoGraph::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // A drag starts inside the plot with the left button; other presses go to the base class and
    // leave dragFromX_ unset, which the move and release handlers check.
    if (event->button() != Qt::LeftButton || !plotRect().contains(position)) return QWidget::mousePressEvent(event);
    dragFromX_ = position.x();
    dragToX_ = position.x();
}

void IoGraph::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFromX_) return QWidget::mouseMoveEvent(event);
    const QRect plot = plotRect();
    // Clamped, so that a drag that leaves the plot selects up to its edge.
    dragToX_ = std::clamp(event->position().toPoint().x(), plot.left(), plot.right());
    update();
}

void IoGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFromX_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const int from = *dragFromX_;
    const int to = std::clamp(event->position().toPoint().x(), plotRect().left(), plotRect().right());
    // Cleared before the zoom or the signal, so that the selection is gone from the next paint.
    dragFromX_.reset();
    update();
    if (std::abs(to - from) >= kDragPixels) {
        zoomTo(timeAtX(std::min(from, to)), timeAtX(std::max(from, to)));
        return;
    }
    const double unitsPerInterval = double(intervalMs()) * kUnitsPerMs;
    // A click reports the start of the interval under the press: at 1234 ms with intervals of 500
    // ms that is 1000 ms. The clamp to zero comes before the cast to unsigned, as the view may
    // begin below zero.
    const double start = std::floor(std::max(0.0, timeAtX(from)) / unitsPerInterval) * unitsPerInterval;
    emit timeClicked(uint64_t(start));
}

void IoGraph::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for a usual wheel notch; finer devices give fractions, which the power below
    // handles smoothly.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const Range range = shownRange();
    const Range full = fullRange();
    const double at = timeAtX(event->position().x());
    const double factor = std::pow(kWheelZoomPerStep, steps);
    // Scales both sides around the cursor, so the time under it stays in place: for 0 to 100 with
    // the cursor at 25, one notch in gives 5 to 85, and 25 is still a quarter of the way.
    const double from = at - (at - range.from) * factor;
    const double to = at + (range.to - at) * factor;
    // Zooming out past the whole timeline drops the zoom instead of storing one, so the view
    // follows new messages again.
    if (from <= full.from && to >= full.to)
        resetZoom();
    else
        zoomTo(from, to);
    event->accept();
}
