#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace zz {

// frmSplash: product name, version and notes, shown for about two seconds
// while the program starts.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    // Shows the window; timedOut() comes two seconds later.
    void showForAWhile();

signals:
    void timedOut();

private:
    QLabel* imgLogo = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblWarning = nullptr;
    QTimer* timerSplash = nullptr;
};

} // namespace zz
