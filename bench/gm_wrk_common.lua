-- Shared by the gm-server wrk scripts (loaded with dofile; gmserver_bench.sh sets GM_BENCH_DIR):
-- the sample config's envelope, the players made by gmserver_bench.sh, a per-thread id, a form
-- POST, and the count of answers other than 200 that gmserver_bench.sh reads at the end.
envelope = "clientApiVersion=1.2&secretKey=2749e2bd10e7eac24e6fed6075073d75&gameId=1001"
players = {}
for id in string.gmatch(os.getenv("GM_PLAYERS") or "", "[^,]+") do players[#players + 1] = id end
counter = 0
local threads = {}
non200 = 0

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

-- The next player of this thread's walk through the pool.
function next_player()
  return players[((tid or 0) * 7919 + counter) % #players + 1]
end

function post(path, body)
  return wrk.format("POST", path, { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
end

response = function(status, headers, body)
  if status ~= 200 then non200 = non200 + 1 end
end

-- gmserver_bench.sh reads this line: every answer must be 200.
function done(summary, latency, requests)
  local bad = 0
  for _, t in ipairs(threads) do bad = bad + (t:get("non200") or 0) end
  io.write(string.format("non-200 answers: %d\n", bad))
end
