-- wrk script: POST /updatePlayerProgress, two records per upload (a level won and one lost), for
-- the players in GM_PLAYERS (comma-separated ids made by gmserver_bench.sh).
dofile((os.getenv("GM_BENCH_DIR") or "bench") .. "/gm_wrk_common.lua")

local records = "%5B%7B%22stepName%22%3A%22L0011%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A31%2C%22status%22%3A1%7D"
  .. "%2C%7B%22stepName%22%3A%22L0012%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A12%2C%22status%22%3A0%7D%5D"

request = function()
  counter = counter + 1
  return post("/updatePlayerProgress", envelope .. "&playerId=" .. next_player() .. "&progress=" .. records)
end
