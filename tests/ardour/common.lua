-- Shared by the Ardour session scripts: the headless engine, session
-- loading and a teardown that leaves no Lua reference to session objects
-- behind (Ardour can hang or crash in close_session otherwise).

PLUGIN_NAME = "Quillstone 2nd-order allpass example"

function fail(message)
  print("FAIL: " .. message)
  os.exit(1)
end

function start_engine()
  -- "None (Dummy)" is not in available_backends() but can be chosen.
  if not AudioEngine:set_backend("None (Dummy)", "", "") then
    fail("cannot select the None (Dummy) backend")
  end
end

function open_session(dir, name)
  start_engine()
  local s = load_session(dir, name)
  if not s then fail("cannot load session " .. dir) end
  return s
end

function track_named(name)
  local route = Session:route_by_name(name)
  if route:isnil() then fail("no route " .. name) end
  local track = route:to_track()
  if track:isnil() then fail(name .. " is not a track") end
  return track
end

-- The first processor of the track that is our plug-in.
function find_plugin(track)
  local i = 0
  while true do
    local proc = track:nth_plugin(i)
    if proc:isnil() then return nil end
    if proc:display_name() == PLUGIN_NAME or proc:name() == PLUGIN_NAME then return proc end
    i = i + 1
  end
end

-- Bounces [0, frames) of the track up to (not including) its main outs and
-- returns the path of the file written.
function bounce(track, frames, name)
  local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), track:main_outs(), false, name)
  if region:isnil() then fail("bounce_range gave no region") end
  if region:length():samples() ~= frames then
    fail("bounced region has " .. region:length():samples() .. " samples, expected " .. frames)
  end
  local path = region:source(0):to_filesource():path()
  region = nil
  return path
end

function finish()
  collectgarbage()
  collectgarbage()
  close_session()
end
