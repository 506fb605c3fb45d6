#include "toolbox/bus/queue/CStatusMechanism.h"

#include "toolbox/bus/queue/CBusMan.h"
#include "toolbox/bus/queue/CBusRequest.h"

bool CStatusMechanism::Submit(CBusRequest& request)
{
    return CBusMan::Instance().Submit(request) == 1 && request.Result() != 0;
}
