-- wrk script: POST /updateSessionData, one new sealed entry per upload ("<playerId>_<seconds>",
-- never repeated, so every request stores a row), for the players in GM_PLAYERS.
local players = {}
for id in string.gmatch(os.getenv("GM_PLAYERS") or "", "[^,]+") do players[#players + 1] = id end
local counter = 0
local threads = {}
non200 = 0

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

local impressions = "%22%7B%5C%22impressionDataList%5C%22%3A%5B%7B%5C%22n%5C%22%3A%5C%22net%5C%22%2C%5C%22f%5C%22"
  .. "%3A%5C%22banner%5C%22%2C%5C%22c%5C%22%3A2%2C%5C%22r%5C%22%3A0.5%7D%5D%7D%22"

request = function()
  counter = counter + 1
  local player = players[((tid or 0) * 7919 + counter) % #players + 1]
  local seconds = 1700000000 + (tid or 0) * 100000000 + counter
  local entry = "%7B%22impressionDataList%22%3A%5B%7B%22k%22%3A%22" .. player .. "_" .. seconds
    .. "%22%2C%22d%22%3A30%2C%22i%22%3A" .. impressions .. "%7D%5D%7D"
  local body = "clientApiVersion=1.2&secretKey=2749e2bd10e7eac24e6fed6075073d75&gameId=1001&playerId=" .. player
    .. "&sessionData=" .. entry
  return wrk.format("POST", "/updateSessionData", { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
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
