// Printing the listing of the shown set or of a file, and the printer setup.

#include "app/mainwindow.h"

#include "files/kqdfile.h"
#include "print/listingprinter.h"

#include <QDir>
#include <QPrinter>

namespace zz {

QPrinter& MainWindow::printer() {
    if (!printer_)
        printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void MainWindow::mnuFilePageSetup_Click() {
    prompter_.setUpPrinter(this, printer());
}

void MainWindow::mnuFilePrint_Click() {
    const CommandLock lock(*this, CommandLock::Scope::Buttons);
    [this] {
        print::PrintSelectWindow select(prompter_, PrintSelect, this);
        select.exec();
        PrintSelect = select.selection();
        if (PrintSelect.PrintCancel)
            return;
        if (!prompter_.choosePrinter(this, printer(), {}))
            return;
        print::ListingValues values;
        std::optional<QString> fileTitle;
        if (PrintSelect.GridPosiPrint) {
            values = print::valuesOfShownSet(parameterSet());
        } else if (PrintSelect.FilePosiPrint) {
            QString reason;
            const auto items = files::readKqdFile(PrintSelect.PrintPosiFileName, &reason);
            if (!items) {
                reportUnreadableFile(PrintSelect.PrintPosiFileName, reason);
                return;
            }
            values = print::valuesOfFile(*items);
            fileTitle = PrintSelect.PrintFileTitle;
        } else {
            return;
        }
        if (!print::printListing(printer(), values, fileTitle, QDateTime::currentDateTime())) {
            // The printer refused the job (a printer gone away, a file that
            // cannot be written): the user must know that nothing came out.
            const QString target = printer().outputFileName().isEmpty()
                                       ? printer().printerName()
                                       : QDir::toNativeSeparators(printer().outputFileName());
            prompter_.inform(this, joinLines({tr("印刷できませんでした。"), target,
                                              tr("プリンターの状態を確認してください。")}));
        }
    }();
}

} // namespace zz
