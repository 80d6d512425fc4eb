#pragma once
// Socket and stream types. Each connection lives on one single-threaded io_context of the pool, so
// concrete executors (not type-erased ones) and no strands are needed on the hot path.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace nuvora {

using Executor = boost::asio::io_context::executor_type;
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;
using HttpStream = boost::beast::basic_stream<boost::asio::ip::tcp, Executor>;

}  // namespace nuvora
