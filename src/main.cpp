#include "app/Startup.h"
#include "core/Secrets.h"
#include "gui/Application.h"

int main(int argc, char** argv) {
    // Before anything else runs, and before any thread starts: the secrets leave the environment.
    Secrets::takeFromEnvironment();
    int code = 0;
    {
        PagoraqApplication app(argc, argv);
        code = runPagoraq(QCoreApplication::applicationDirPath());
    }
    Secrets::wipe();
    return code;
}
