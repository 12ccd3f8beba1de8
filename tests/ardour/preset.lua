-- ardour7-lua preset.lua DIR NAME FRAMES LABEL
-- Puts the plug-in on the track "Mono", prints every preset Ardour lists
-- for it ("PRESET <label> <uri>"), loads the one labelled LABEL and bounces
-- the track ("BOUNCED <file>").
local dir, name, frames, label = arg[1], arg[2], tonumber(arg[3]), arg[4]
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")
open_session(dir, name)
local track = track_named("Mono")
local plugin = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN_NAME, ARDOUR.PluginType.VST3, "")
if plugin:isnil() then fail("Ardour cannot instantiate " .. PLUGIN_NAME) end
if not track:add_processor_by_index(plugin, 0, nil, true) then fail("cannot add the plug-in to the track") end
local insert = plugin:to_insert()
for p in insert:plugin(0):get_info():get_presets(false):iter() do
  print("PRESET " .. p.label .. " " .. p.uri)
end
local found = insert:plugin(0):preset_by_label(label)
if not found or not found.valid then fail("Ardour lists no preset " .. label) end
if not insert:plugin(0):load_preset(found) then fail("Ardour cannot load the preset " .. label) end
for n = 0, 1 do
  local v, _ = ARDOUR.LuaAPI.get_processor_param(plugin, n, true)
  print(string.format("PARAM %d %.17g", n, v))
end
ARDOUR.LuaAPI.usleep(1000000)
print("BOUNCED " .. bounce(track, frames, "phasecurl-preset"))
found = nil
insert = nil
plugin = nil
track = nil
finish()
