-- What every page of the gallery shares: going back to the start page, and
-- handlers that cannot fail silently.
--
-- The engine drops an error raised by an element's handler, so a broken page
-- would just do nothing when tapped. Each gallery handler is therefore made
-- with Gallery_Handler, which runs it protected: an error goes to the
-- gallery's log ("MODULE:\gallery.log", one line each, starting "error:")
-- and onto the page's note label. A handler that ran logs what it did, so a
-- run through every page can tell a page that worked from one that never
-- loaded (an error in a page's own script stops it before its handlers
-- exist, and that page then logs nothing).

-- The element of the current page with the given name (0 when none).
function Gallery_Child(name)
  return FindChildSprite(GetCurScene(), name)
end

-- The page's note line, which tells what the last tap did.
function Gallery_Note(text)
  local note = Gallery_Child("note")
  if note ~= 0 then SetSpriteLabelText(note, text) end
end

-- A line of the gallery's log, also printed on the standard output.
local function log(line)
  print("gallery: " .. line)
  local file = io.open("MODULE:\\gallery.log", "a")
  if file then
    file:write(line, "\n")
    file:close()
  end
end

function Gallery_Log(text)
  log("page: " .. text)
end

local function failed(name, message)
  local text = "script error in " .. name .. ": " .. tostring(message)
  log("error: " .. string.gsub(text, "[\r\n]+", " | "))
  Gallery_Note(text)
end

-- Makes the global handler `name` run fn protected; the handler answers 1
-- (handled) unless fn answers something else.
function Gallery_Handler(name, fn)
  _G[name] = function(...)
    local args = { ... }
    local count = select("#", ...)
    local ok, result = pcall(function() return fn(unpack(args, 1, count)) end)
    if not ok then
      failed(name, result)
      return 1
    end
    if result == nil then return 1 end
    return result
  end
end

-- A gallery page's page event handler: logs that the page is shown, and
-- calls onShown (if any) each time it is.
function Gallery_Page(page, onShown)
  Gallery_Handler("Page_OnEvent", function(message, params)
    if message == MSG_ACTIVATE then
      if onShown then onShown() end
      Gallery_Log(page .. " shown")
    end
    return 1
  end)
end

-- The tap handler of a page's "Try it" button: fn changes something on the
-- page and answers the note to show.
function Gallery_Try(page, fn)
  Gallery_Handler("Page_OnTry", function(button)
    local note = fn(button)
    Gallery_Note(note)
    Gallery_Log(page .. " tapped: " .. note)
    return 1
  end)
end

-- Back to the start page, which slides in from the left.
Gallery_Handler("Page_OnBack", function(button)
  if SetEffect then SetEffect(3) end
  SceneBack()
  if PageChanged then PageChanged() end
  return 1
end)
