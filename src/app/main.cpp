/*
 * Shows the main window and runs the event loop; app must outlive window.
 */
#include "qtbase/Application.h"
#include "app/formMain.h"

int main(int argc, char** argv) {
    mirvan::TApplication app(argc, argv);
    mirvan::TfrmMain window(mirvan::TStartOptions::FromProcess(argc, argv));
    window.show();
    return app.exec();
}
