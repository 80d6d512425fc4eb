#pragma once
// The Lua scripts that change room membership in Redis. Each runs atomically, so two processes
// racing for a room's last place cannot both get it. A room is a hash, membership id -> process id;
// a process holds a lease key that it refreshes, and a member whose process's lease is gone counts
// as gone (its process crashed or lost Redis for longer than the lease).
#include <string_view>

namespace nuvora::shared {

// Shared by the scripts that judge leases. Redis standing still (a stall, or a restart that lost
// every key) lets all leases run out at once although their processes live on: when the scripts
// have not run for longer than `gap` ms (every process runs one each beat), no lease is judged
// for one lease time, so that every live process can refresh its own first.
#define NUVORA_MAY_JUDGE_LUA                                                  \
  "local function may_judge(clock_key, gap, lease)\n"                         \
  "  local t = redis.call('TIME')\n"                                          \
  "  local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)\n" \
  "  local seen = tonumber(redis.call('HGET', clock_key, 'seen') or '0')\n"   \
  "  local calm = tonumber(redis.call('HGET', clock_key, 'calm') or '0')\n"   \
  "  if now - seen > gap then\n"                                              \
  "    calm = now + lease\n"                                                  \
  "    redis.call('HSET', clock_key, 'calm', calm)\n"                         \
  "  end\n"                                                                   \
  "  redis.call('HSET', clock_key, 'seen', now)\n"                            \
  "  return now >= calm\n"                                                    \
  "end\n"

// KEYS[1] room, KEYS[2] the clock; ARGV: membership id, process id, lease key prefix, room expiry
// (ms), gap (ms), lease (ms). Returns {1, other id, other process} (the other empty when alone) or
// {0} when the room is full.
inline constexpr std::string_view kJoinScript = NUVORA_MAY_JUDGE_LUA R"lua(
local judging = may_judge(KEYS[2], tonumber(ARGV[5]), tonumber(ARGV[6]))
local all = redis.call('HGETALL', KEYS[1])
local other_id, other_proc, others = '', '', 0
for i = 1, #all, 2 do
  if all[i] ~= ARGV[1] then
    if not judging or redis.call('EXISTS', ARGV[3] .. all[i + 1]) == 1 then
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

// After a reconnection: puts a member back. KEYS[1] room, KEYS[2] the clock; ARGV: membership id,
// process id, known peer id, known peer process (both empty when alone), room expiry (ms), lease
// key prefix, gap (ms), lease (ms).
// A room Redis no longer has (it restarted) is rebuilt with the known peer, whose process may not
// have reconnected yet. Returns {existed, was present, placed (0: full), other id, other process}.
inline constexpr std::string_view kRestoreScript = NUVORA_MAY_JUDGE_LUA R"lua(
local judging = may_judge(KEYS[2], tonumber(ARGV[7]), tonumber(ARGV[8]))
local existed = redis.call('EXISTS', KEYS[1])
local present = redis.call('HEXISTS', KEYS[1], ARGV[1])
if existed == 0 and ARGV[3] ~= '' then redis.call('HSET', KEYS[1], ARGV[3], ARGV[4]) end
local all = redis.call('HGETALL', KEYS[1])
local other_id, other_proc, others = '', '', 0
for i = 1, #all, 2 do
  if all[i] ~= ARGV[1] then
    if not judging or (existed == 0 and all[i] == ARGV[3]) or redis.call('EXISTS', ARGV[6] .. all[i + 1]) == 1 then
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

// The beat: refreshes this process's lease. KEYS[1] its lease, KEYS[2] the clock; ARGV: lease (ms),
// gap (ms). Returns {whether the lease was still there, whether leases may be judged now}.
inline constexpr std::string_view kBeatScript = NUVORA_MAY_JUDGE_LUA R"lua(
local judging = may_judge(KEYS[2], tonumber(ARGV[2]), tonumber(ARGV[1]))
local had = redis.call('EXISTS', KEYS[1])
redis.call('SET', KEYS[1], '1', 'PX', ARGV[1])
return {had, judging and 1 or 0}
)lua";

// KEYS[1] the clock, then the leases of the processes to check; ARGV: gap (ms), lease (ms).
// Returns 1 (alive) or 0 (gone) per lease; all 1 while leases may not be judged.
inline constexpr std::string_view kPeersScript = NUVORA_MAY_JUDGE_LUA R"lua(
local judging = may_judge(KEYS[1], tonumber(ARGV[1]), tonumber(ARGV[2]))
local out = {}
for i = 2, #KEYS do out[i - 1] = (not judging or redis.call('EXISTS', KEYS[i]) == 1) and 1 or 0 end
return out
)lua";

// KEYS: rooms; ARGV[1] expiry (ms). Keeps the rooms this process has members in.
inline constexpr std::string_view kRefreshScript = R"lua(
for _, key in ipairs(KEYS) do redis.call('PEXPIRE', key, ARGV[1]) end
return #KEYS
)lua";

#undef NUVORA_MAY_JUDGE_LUA

}  // namespace nuvora::shared
