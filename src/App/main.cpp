#include "App/QuorvelinApp.h"
#include "Platform/X11Connection.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Docking beside another program's window needs X11; QT_QPA_PLATFORM, when set, wins.
    quorvelin::X11Connection::preferX11Platform();
    QApplication application(argc, argv);
    // Closing the last window (an editor, the panel) must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    quorvelin::QuorvelinApp app;
    return QApplication::exec();
}
