#include "app/ServicesWiring.h"

#include "app/shell/App.h"
#include "app/shell/ShellServices.h"

namespace ServicesWiring {

void Install() {}

void StartProgramExtras(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
}

}  // namespace ServicesWiring
