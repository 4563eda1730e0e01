#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace zz {

// frmTrance: shown, without blocking the main window, while the set travels
// to or from the controller: what is happening and how far it has got.
class TransferWindow : public QWidget {
    Q_OBJECT
public:
    explicit TransferWindow(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setSteps(int maximum);
    void setStep(int value);
    // Closes the window once its command is done.
    void finish();

protected:
    // The window goes away with its command, not by the user's hand.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* lblSetumei = nullptr;
    QProgressBar* prgBar1 = nullptr;
    bool closable_ = false;
};

} // namespace zz
