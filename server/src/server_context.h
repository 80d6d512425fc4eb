#pragma once
// What every session shares: access rules, limits, the endpoint handlers, the rooms, the
// connection registry and the log.
#include "api/api_router.h"
#include "connection_registry.h"
#include "http/request_gate.h"
#include "options.h"
#include "request_log.h"
#include "signalling/rooms.h"

namespace nuvora {

class SharedRooms;

struct ServerContext {
  ServerContext(Limits limits_in, ApiRouter router_in, LogSink log_in)
      : limits(limits_in), router(std::move(router_in)), connections(limits.max_connections), log(std::move(log_in)) {}

  AccessPolicy access;
  Limits limits;
  ApiRouter router;
  RoomRegistry rooms;
  SharedRooms* shared_rooms = nullptr;  // set with --redis: rooms span processes
  ConnectionRegistry connections;
  LogSink log;  // empty: no request log
};

}  // namespace nuvora
