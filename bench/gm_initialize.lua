-- wrk script: POST /initialize handshakes with the sample config's envelope. Device ids cycle
-- through a pool, so after the first pass every request is a returning device.
local counter = 0
local pool = tonumber(os.getenv("GM_DEVICE_POOL") or "1000")
local threads = {}
non200 = 0

function setup(thread)
  thread:set("tid", #threads)
  table.insert(threads, thread)
end

request = function()
  counter = counter + 1
  local device = string.format("bench-device-%d-%d", tid or 0, counter % pool)
  local body = "clientApiVersion=1.2&secretKey=2749e2bd10e7eac24e6fed6075073d75&gameId=1001"
    .. "&platform=0&environment=3&deviceId=" .. device
    .. "&userAge=0&lang=English&deviceModel=PC&deviceOs=Linux&clientVersion=1"
    .. "&refSource=NotIntegrated&adjustId=NotIntegrated"
  return wrk.format("POST", "/initialize", { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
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
