-- wrk script: POST /updateSessionData, one new sealed entry per upload ("<playerId>_<seconds>",
-- never repeated, so every request stores a row), for the players in GM_PLAYERS. The seconds start
-- from this run's start time and thread: a later run on the same database (the next connection
-- count) repeats no key of an earlier one, which would store nothing and cost less.
dofile((os.getenv("GM_BENCH_DIR") or "bench") .. "/gm_wrk_common.lua")
local started = os.time() % 100000   -- keeps the seconds below 2^53, exact in Lua's numbers

local impressions = "%22%7B%5C%22impressionDataList%5C%22%3A%5B%7B%5C%22n%5C%22%3A%5C%22net%5C%22%2C%5C%22f%5C%22"
  .. "%3A%5C%22banner%5C%22%2C%5C%22c%5C%22%3A2%2C%5C%22r%5C%22%3A0.5%7D%5D%7D%22"

request = function()
  counter = counter + 1
  local player = next_player()
  local seconds = string.format("%.0f", (started * 16 + (tid or 0)) * 10000000 + counter)
  local entry = "%7B%22impressionDataList%22%3A%5B%7B%22k%22%3A%22" .. player .. "_" .. seconds
    .. "%22%2C%22d%22%3A30%2C%22i%22%3A" .. impressions .. "%7D%5D%7D"
  return post("/updateSessionData", envelope .. "&playerId=" .. player .. "&sessionData=" .. entry)
end
