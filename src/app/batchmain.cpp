// The batch of another program (kasolka -IN:… -OUT:…) and the move of a
// company to PostgreSQL (kasolka -PREVOD:…) in a process that loads no
// window library: the program's own start hands such a start over to this
// one.

#include "app/batchprocess.h"
#include "app/companymove.h"

int main(int argc, char *argv[])
{
    if (kasolka::app::CompanyMove::requested(argc, argv))
        return kasolka::app::CompanyMove::main(argc, argv);
    return kasolka::app::BatchProcess::main(argc, argv);
}
