#pragma once

#include "window/graph_intervals.h"
#include "window/io_bins.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TrafficStatistics;

// The I/O graph: messages (or payload bytes) per interval over the capture's
// time, a line per protocol and direction (the protocols' colours; solid
// client to server, dashed server to client), with a legend and axes. The
// time is each store's unwrapped clock, as the statistics count it. The
// interval fits the width (Auto) or is the user's; the wheel zooms around the
// cursor, a drag zooms to the range dragged over, and a click names the start
// of the interval under it (timeClicked). Painted with QPainter from the
// statistics' bins; intervals finer than the bins are counted from the
// messages of the range shown.
class IoGraph : public QWidget {
    Q_OBJECT

public:
    // A view never holds more intervals than this: a fine interval zooms in.
    static constexpr double kMaxIntervals = 20000;

    explicit IoGraph(const TrafficStatistics& statistics, QWidget* parent = nullptr);

    void setMeasure(IoBins::Measure measure);
    IoBins::Measure measure() const { return measure_; }
    // An interval of the user's, or nothing for Auto.
    void setFixedInterval(std::optional<int64_t> intervalMs);
    // The interval the graph counts in now.
    int64_t intervalMs() const;

    // The range shown, in units of the capture clock (100 ns): the whole
    // capture unless zoomed.
    double viewFrom() const;
    double viewTo() const;
    bool isZoomed() const { return zoomed_; }
    void zoomTo(double from, double to);
    void resetZoom();

    // The plot's area within the widget, and the times of its left and right
    // edges: a click at x names timeAtX(x).
    QRect plotRect() const;
    double timeAtX(double x) const;
    double xOfTime(double stamp) const;

    // The values of a line over the intervals shown, from the first
    // interval shown on (as drawn); empty for a line without messages.
    const std::vector<double>& values(int line);
    int64_t firstInterval();

    QSize sizeHint() const override { return {720, 360}; }

signals:
    // A click on the plot: the start of the interval clicked, on the capture clock.
    void timeClicked(uint64_t unwrappedStamp);
    // The range or the interval shown changed.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Range {
        double from;
        double to;
    };
    Range fullRange() const;
    Range shownRange() const;
    void limitToMaxIntervals();
    void countIntervals();
    void onStatisticsChanged();

    const TrafficStatistics& statistics_;
    IoBins::Measure measure_ = IoBins::Measure::Messages;
    std::optional<int64_t> fixedIntervalMs_;
    bool zoomed_ = false;
    Range zoom_{0, 0};

    // What was counted for the view, and for which view.
    struct Counted {
        uint64_t version = UINT64_MAX;
        double from = 0, to = 0;
        int64_t intervalMs = 0;
        IoBins::Measure measure = IoBins::Measure::Messages;
        int64_t firstInterval = 0;
        std::array<std::vector<double>, IoBins::kLines> values;
    };
    Counted counted_;

    std::optional<int> dragFromX_;
    int dragToX_ = 0;
};
