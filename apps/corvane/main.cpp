// Corvane: program entry. At this stage it starts the kernel, opens the HTML
// log in the working folder, reports and shuts down.
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"
#include "foundation/object/base_object.h"

int main()
{
    KernelStartup();
    bool log_open = OpenHtmlLog("log.htm");
    CBaseObject reporter;
    if (log_open)
        reporter.Log("corvane: kernel started, log.htm open");
    else
        reporter.Error("corvane: cannot open log.htm in the working folder");
    KernelShutdown();
    return 0;
}
