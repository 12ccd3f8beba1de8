-- ardour7-lua create_session.lua DIR NAME RATE
-- A new session with one mono audio track "Mono", saved and closed.
local dir, name, rate = arg[1], arg[2], tonumber(arg[3])
dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "common.lua")
start_engine()
if not create_session(dir, name, rate) then fail("cannot create session " .. dir) end
local tracks = Session:new_audio_track(1, 1, nil, 1, "Mono", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("new_audio_track made " .. tracks:size() .. " tracks") end
tracks = nil
Session:save_state("", false, false, false, false, false)
print("CREATED " .. dir)
finish()
