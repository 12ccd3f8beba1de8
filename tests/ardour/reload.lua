-- ardour7-lua reload.lua DIR NAME FRAMES
-- Reopens the saved session, prints the plug-in's parameter values as
-- "PARAM <n> <value>" and bounces the track again ("BOUNCED <file>").
local dir, name, frames = arg[1], arg[2], tonumber(arg[3])
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")
open_session(dir, name)
local track = track_named("Mono")
local plugin = find_plugin(track)
if not plugin then fail("the reloaded track has no " .. PLUGIN_NAME) end
for n = 0, 1 do
  local v, _ = ARDOUR.LuaAPI.get_processor_param(plugin, n, true)
  print(string.format("PARAM %d %.17g", n, v))
end
print("BOUNCED " .. bounce(track, frames, "phasecurl-reloaded"))
plugin = nil
track = nil
finish()
