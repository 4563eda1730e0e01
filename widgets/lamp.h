#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace zz {

// A round indicator lamp, drawn rather than shipped as a picture.
QPixmap lampPixmap(const QColor& color, int diameter);

// An indicator lamp of the windows (the main window's port and alarm lamps,
// the I/O monitor's eight): the lit picture shown over the dark one on one
// spot. Both are labels, named by their owner; the dark one carries the
// lamp's accessible name and its state, "点灯" while the lit picture shows and
// "消灯" otherwise, whoever shows or hides it.
class IndicatorLamp : public QWidget {
public:
    IndicatorLamp(const QColor& litColor, const QColor& darkColor, int diameter,
                  QWidget* parent = nullptr);

    QLabel* lit() const { return lit_; }
    QLabel* dark() const { return dark_; }
    bool isLit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* lit_;
    QLabel* dark_;
};

} // namespace zz
