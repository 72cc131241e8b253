-- The start page's handlers. Element handles come from the page's tree;
-- each handler answers 1 so the event counts as handled. They are made with
-- Gallery_Handler (gallery.lua), so an error in one is logged and shown.
--
-- The tap count lives in the key/value store "demo", which every page of
-- the application shares, so the second page can show it. While the page is
-- shown a one-second timer counts the seconds in a label made by the script.

local CLOCK_TIMER = 1
local seconds = 0
local demo = nil

-- The page takes the store on first use and holds it for as long as it lives.
local function store()
  if not demo then demo = registerCreate("demo") end
  return demo
end

local function child(name)
  return FindChildSprite(GetCurScene(), name)
end

Gallery_Handler("Home_OnTap", function(button)
  local taps = registerGetInteger(store(), "taps") + 1
  registerSetInteger(store(), "taps", taps)
  local counter = FindChildSprite(GetRootSprite(button), "counter")
  if taps == 1 then
    SetSpriteLabelText(counter, "Tapped once")
  else
    SetSpriteLabelText(counter, "Tapped " .. taps .. " times")
  end
  Gallery_Log("home tapped: " .. taps)
  return 1
end)

-- The second page slides in from the right; this page stays in the history.
Gallery_Handler("Home_OnNext", function(button)
  if SetEffect then SetEffect(4) end
  LoadScene("ORBITA:\\framework\\detail.xml")
  if PageChanged then PageChanged() end
  return 1
end)

-- A family's page, named like the link that opens it, slides in the same way.
Gallery_Handler("Home_OnOpen", function(button)
  if SetEffect then SetEffect(4) end
  LoadScene("ORBITA:\\framework\\gallery\\" .. GetSpriteName(button) .. ".xml")
  if PageChanged then PageChanged() end
  return 1
end)

Gallery_Handler("Home_OnSecond", function(id)
  seconds = seconds + 1
  SetSpriteLabelText(child("clock"), "On this page for " .. seconds .. " s")
  SetTimer(CLOCK_TIMER, 1000, "Home_OnSecond")
end)

-- Shown: the clock label is made the first time and its timer runs; left:
-- the timer stops.
Gallery_Handler("Home_OnEvent", function(message, params)
  if message == MSG_ACTIVATE then
    if child("clock") == 0 then
      local clock = CreateSprite("label", GetCurScene())
      SetSpriteName(clock, "clock")
      SetSpriteProperty(clock, "class", "caption")
      SetSpriteRect(clock, 0, 700, 480, 40)
    end
    SetSpriteLabelText(child("clock"), "On this page for " .. seconds .. " s")
    SetTimer(CLOCK_TIMER, 1000, "Home_OnSecond")
    Gallery_Log("home shown")
  elseif message == MSG_DEACTIVATE then
    CancelTimer(CLOCK_TIMER)
  end
  return 1
end)
