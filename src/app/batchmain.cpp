// The batch of another program (kasolka -IN:… -OUT:…) in a process that
// loads no window library: the program's own start hands such a start over
// to this one.

#include "app/batchprocess.h"

int main(int argc, char *argv[])
{
    return kasolka::app::BatchProcess::main(argc, argv);
}
