#pragma once
// The Lua scripts that change room membership in Redis. Each runs atomically, so two processes
// racing for a room's last place cannot both get it. A room is a hash, membership id -> process id;
// a process holds a lease key that it refreshes, and a member whose process's lease is gone counts
// as gone (its process crashed or lost Redis for longer than the lease).
#include <string_view>

namespace nuvora::shared {

// KEYS[1] room; ARGV: membership id, process id, lease key prefix, room expiry (ms).
// Returns {1, other id, other process} (the other empty when alone) or {0} when the room is full.
inline constexpr std::string_view kJoinScript = R"lua(
local all = redis.call('HGETALL', KEYS[1])
local other_id, other_proc, others = '', '', 0
for i = 1, #all, 2 do
  if all[i] ~= ARGV[1] then
    if redis.call('EXISTS', ARGV[3] .. all[i + 1]) == 1 then
      others = others + 1
      other_id, other_proc = all[i], all[i + 1]
    else
      redis.call('HDEL', KEYS[1], all[i])
    end
  end
end
if others >= 2 then return {0} end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
redis.call('PEXPIRE', KEYS[1], ARGV[4])
return {1, other_id, other_proc}
)lua";

// KEYS[1] room; ARGV[1] membership id. Returns the members left, as id, process, id, process...
inline constexpr std::string_view kLeaveScript = R"lua(
redis.call('HDEL', KEYS[1], ARGV[1])
local left = redis.call('HGETALL', KEYS[1])
if #left == 0 then redis.call('DEL', KEYS[1]) end
return left
)lua";

// After a reconnection: puts a member back. KEYS[1] room; ARGV: membership id, process id, known
// peer id, known peer process (both empty when alone), room expiry (ms), lease key prefix.
// A room Redis no longer has (it restarted) is rebuilt with the known peer, whose process may not
// have reconnected yet. Returns {existed, was present, placed (0: full), other id, other process}.
inline constexpr std::string_view kRestoreScript = R"lua(
local existed = redis.call('EXISTS', KEYS[1])
local present = redis.call('HEXISTS', KEYS[1], ARGV[1])
if existed == 0 and ARGV[3] ~= '' then redis.call('HSET', KEYS[1], ARGV[3], ARGV[4]) end
local all = redis.call('HGETALL', KEYS[1])
local other_id, other_proc, others = '', '', 0
for i = 1, #all, 2 do
  if all[i] ~= ARGV[1] then
    if (existed == 0 and all[i] == ARGV[3]) or redis.call('EXISTS', ARGV[6] .. all[i + 1]) == 1 then
      others = others + 1
      other_id, other_proc = all[i], all[i + 1]
    else
      redis.call('HDEL', KEYS[1], all[i])
    end
  end
end
if others >= 2 then return {existed, present, 0, '', ''} end
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
redis.call('PEXPIRE', KEYS[1], ARGV[5])
return {existed, present, 1, other_id, other_proc}
)lua";

// KEYS: rooms; ARGV[1] expiry (ms). Keeps the rooms this process has members in.
inline constexpr std::string_view kRefreshScript = R"lua(
for _, key in ipairs(KEYS) do redis.call('PEXPIRE', key, ARGV[1]) end
return #KEYS
)lua";

}  // namespace nuvora::shared
