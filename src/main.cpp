#include "app/Startup.h"
#include "gui/Application.h"

int main(int argc, char** argv) {
    PagoraqApplication app(argc, argv);
    return runPagoraq(QCoreApplication::applicationDirPath());
}
