// Start of the program: the splash window, the application's title and French texts, the frame with
// its session window, then the message loop.
#include "app/MainForm.h"
#include "app/Splash.h"
#include "platform/gui/DialogService.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

int main(int argc, char** argv) {
    // The toolkit must exist before any window, the splash window included.
    QApplication App(argc, argv);

    auto Splash = std::make_unique<TSplash>();
    Splash->show();
    Splash->repaint();
    QApplication::processEvents();

    std::unique_ptr<TMainForm> MainForm;
    QTranslator QtTexts;
    try {
        QApplication::setApplicationName("Dodad Ftp");
        QApplication::setApplicationDisplayName("Dodad Ftp");
        // Qt's own dialogs and context menus speak French like the rest of the program.
        if (QtTexts.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&QtTexts);
        MainForm = std::make_unique<TMainForm>(); // creates the session window too
        Splash.reset();
    } catch (const std::exception& E) {
        Splash.reset();
        Dialogs().MessageDlg(QString::fromStdString(E.what()), mtError, mbOK);
        return 1;
    }
    MainForm->show();
    return App.exec();
}
