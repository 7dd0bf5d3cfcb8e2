// The document worker: reads and lays out one stored document for the print forms, in a process of its own that the
// system bounds (src/platform/richdoc/WorkerProtocol.h). The program starts it; it is not meant to be run by hand.

#include "platform/richdoc/WorkerProtocol.h"

int main(int argc, char** argv)
{
    return richdoc::worker::runWorker(argc, argv);
}
