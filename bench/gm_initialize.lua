-- wrk script: POST /initialize handshakes with the sample config's envelope. Device ids cycle
-- through a pool, so after the first pass every request is a returning device.
dofile((os.getenv("GM_BENCH_DIR") or "bench") .. "/gm_wrk_common.lua")
local pool = tonumber(os.getenv("GM_DEVICE_POOL") or "1000")

request = function()
  counter = counter + 1
  local device = string.format("bench-device-%d-%d", tid or 0, counter % pool)
  return post("/initialize", envelope .. "&platform=0&environment=3&deviceId=" .. device
    .. "&userAge=0&lang=English&deviceModel=PC&deviceOs=Linux&clientVersion=1"
    .. "&refSource=NotIntegrated&adjustId=NotIntegrated")
end
