#pragma once
// What every session shares: access rules, limits, the endpoint handlers, the rooms, the
// connection registry and the log.
#include <boost/asio/thread_pool.hpp>

#include "api/api_router.h"
#include "connection_registry.h"
#include "http/body_budget.h"
#include "http/request_gate.h"
#include "options.h"
#include "request_log.h"
#include "signalling/join_limiter.h"
#include "signalling/rooms.h"

namespace nuvora {

class CameraHub;
class VirtualMicrophone;
class RecognitionHub;
class SharedRooms;

struct ServerContext {
  ServerContext(Limits limits_in, ApiRouter router_in, LogSink log_in)
      : limits(limits_in),
        router(std::move(router_in)),
        connections(limits.max_connections, limits.max_connections_per_address),
        bodies(limits.body_budget_bytes),
        joins({limits.joins.address_burst, limits.joins.address_per_second}),
        missed_joins({limits.joins.missed_address_burst, limits.joins.missed_address_per_second}),
        missed_joins_total({limits.joins.missed_total_burst, limits.joins.missed_total_per_second}),
        log(std::move(log_in)) {}

  AccessPolicy access;
  Limits limits;
  ApiRouter router;
  RoomRegistry rooms;
  SharedRooms* shared_rooms = nullptr;  // set with --redis: rooms span processes
  ConnectionRegistry connections;
  BodyBudget bodies;
  JoinLimiter joins;
  // Joins that found nobody waiting, per address and for everybody together (one key, "").
  JoinLimiter missed_joins;
  JoinLimiter missed_joins_total;
  // Parses and checks large bodies, so that an I/O thread never spends seconds on one request.
  boost::asio::thread_pool parsers{2};
  LogSink log;                              // empty: no request log
  RecognitionHub* recognition = nullptr;    // the /ws/recognize engine and its workers
  CameraHub* camera = nullptr;              // the /ws/camera device
  VirtualMicrophone* microphone = nullptr;  // the /ws/microphone devices
};

}  // namespace nuvora
