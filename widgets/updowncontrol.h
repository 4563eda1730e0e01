#pragma once

#include <QSlider>

#include <functional>

namespace zz {

// An up-down button: two arrows that step a buddy's number by 1 within a
// range. It reads the buddy's current number before each step and writes the
// new number back, so the buddy's text is the value. The arrow keys and the
// mouse wheel step it too. Assistive tools see it as a slider with a value.
class UpDownControl : public QSlider {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

    void setBuddy(std::function<QString()> read, std::function<void(const QString&)> write);

    // One click on the upper arrow.
    void stepUp();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void syncFromBuddy();
    void step(SliderAction action);

    std::function<QString()> readBuddy_;
    std::function<void(const QString&)> writeBuddy_;
    int pressedHalf_ = 0; // 1 upper, -1 lower, 0 none
};

} // namespace zz
