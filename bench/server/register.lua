-- Each thread sends its own slice of the bodies, every one a new device.
local next_id = 1
function setup(thread)
  thread:set("tid", next_id)
  next_id = next_id + 1
end
function init(args)
  bodies = {}
  local n = tonumber(os.getenv("WRK_THREADS"))
  local i = 0
  for line in io.lines(os.getenv("BODY_FILE")) do
    if i % n == tid - 1 then bodies[#bodies + 1] = line end
    i = i + 1
  end
  idx = 0
end
function request()
  idx = idx + 1
  if idx > #bodies then idx = 1 end
  return wrk.format("POST", "/me.do", {["Content-Type"] = "application/x-www-form-urlencoded"}, bodies[idx])
end
