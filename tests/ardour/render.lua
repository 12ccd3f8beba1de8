-- ardour7-lua render.lua DIR NAME FRAMES CUTOFF Q
-- Puts the plug-in on the track "Mono", sets Cutoff and Q (plain values),
-- saves the session and bounces the track. Prints "BOUNCED <file>".
local dir, name = arg[1], arg[2]
local frames, cutoff, q = tonumber(arg[3]), tonumber(arg[4]), tonumber(arg[5])
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")
open_session(dir, name)
local track = track_named("Mono")
if track:playlist():region_list():size() ~= 1 then fail("the track's playlist does not hold the signal region") end

local plugin = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, "")
if plugin:isnil() then fail("Ardour cannot instantiate " .. PLUGIN_NAME) end
if not track:add_processor_by_index(plugin, 0, nil, true) then fail("cannot add the plug-in to the track") end

-- Control ports count from 0 in the controller's parameter order.
if not ARDOUR.LuaAPI.set_processor_param(plugin, 0, cutoff) then fail("cannot set Cutoff") end
if not ARDOUR.LuaAPI.set_processor_param(plugin, 1, q) then fail("cannot set Q") end
for n = 0, 1 do
  local v, _ = ARDOUR.LuaAPI.get_processor_param(plugin, n, true)
  print(string.format("PARAM %d %.17g", n, v))
end

Session:save_state("", false, false, false, false, false)
print("BOUNCED " .. bounce(track, frames, "phasecurl"))
plugin = nil
track = nil
finish()
