#pragma once
#include "toolbox/bus/BusApi.h"

#include <cstdint>

struct RemoteBusRecord;

// The serving side of the inter-bus interface, run on the RPC server's call
// threads for the buses of other machines.

// The procedure of the interface: input must be a whole ItbRecord of kind 2
// whose length is that of a RemoteBusRecord; the record is handled for the
// calling machine and answered whole (10008 bytes, *outputLength). Anything
// else, and an output of less room, is answered with nothing
// (*outputLength 0).
KVBUS_API void ItbExchangeServer(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength);

// Runs one request of the machine at peerAddress (dotted) on this bus and
// leaves the answer in the record: result 1 on success, else 0; the data
// holds a query's result record, and the data size its length (0 for the
// other kinds). Nothing is done unless the data size is exact for the kind
// and every name is not empty and ends within its field. A query or a trap
// registration reaches only a printer this machine shares under that name,
// never one that it watches on another machine. A query must ask for an id of
// the printer's own range (100..199) with the result size the query table
// gives it. An event operation's sharing machine and a trap registration's watching
// machine must resolve to peerAddress, and a registration is made for that
// address, so that its events go back only to where it came from. A ticket
// taken for the request is always cleared again.
KVBUS_API void HandleRemoteBusRequest(RemoteBusRecord& record, const char* peerAddress);
