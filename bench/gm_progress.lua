-- wrk script: POST /updatePlayerProgress, two records per upload (a level won and one lost), for
-- the players in GM_PLAYERS (comma-separated ids made by gmserver_bench.sh).
local players = {}
for id in string.gmatch(os.getenv("GM_PLAYERS") or "", "[^,]+") do players[#players + 1] = id end
local counter = 0
local threads = {}
non200 = 0

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

local records = "%5B%7B%22stepName%22%3A%22L0011%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A31%2C%22status%22%3A1%7D"
  .. "%2C%7B%22stepName%22%3A%22L0012%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A12%2C%22status%22%3A0%7D%5D"

request = function()
  counter = counter + 1
  local player = players[((tid or 0) * 7919 + counter) % #players + 1]
  local body = "clientApiVersion=1.2&secretKey=2749e2bd10e7eac24e6fed6075073d75&gameId=1001&playerId=" .. player
    .. "&progress=" .. records
  return wrk.format("POST", "/updatePlayerProgress", { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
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
