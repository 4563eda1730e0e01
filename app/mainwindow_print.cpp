// Printing the listing of the shown set or of a file, and the printer setup.

#include "app/mainwindow.h"

#include "files/kqdfile.h"
#include "print/listingprinter.h"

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
            values = print::valuesOfShownSet(parameterSet(), Held);
        } else if (PrintSelect.FilePosiPrint) {
            const auto items = files::readKqdFile(PrintSelect.PrintPosiFileName);
            if (!items)
                return;
            values = print::valuesOfFile(*items);
            fileTitle = PrintSelect.PrintFileTitle;
        } else {
            return;
        }
        print::printListing(printer(), values, fileTitle, QDateTime::currentDateTime());
    }();
}

} // namespace zz
