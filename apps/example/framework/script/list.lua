-- The example's list: rows made from items.json when the page is first
-- shown, and the chosen item, kept across restarts in a file of the user
-- data folder (the one folder a new version leaves in place).

local ITEMS = "ORBITA:\\framework\\items.json"
local CHOICE = "USERDATA:\\choice.txt"
local ROW_TOP, ROW_HEIGHT = 120, 80

local items = {}

local function child(name)
  return FindChildSprite(GetCurScene(), name)
end

-- The item of that name, or nil.
local function find(name)
  for _, item in ipairs(items) do
    if item.name == name then return item end
  end
  return nil
end

local function show(item)
  local note = child("chosen")
  SetSpriteLabelText(note, "Chosen: " .. item.name)
  SetSpriteProperty(note, "color", item.color)
end

local function readChoice()
  local file = io.open(CHOICE, "r")
  if not file then return nil end
  local name = file:read("*l")
  file:close()
  return name
end

local function keepChoice(name)
  local file = io.open(CHOICE, "w")
  if not file then return end
  file:write(name, "\n")
  file:close()
end

function List_OnPick(button)
  local item = find(GetSpriteText(button))
  if item then
    show(item)
    keepChoice(item.name)
    print("example: chose " .. item.name)
  end
  return 1
end

local function build()
  local data = jsonLoadFile(ITEMS)
  if not data then return end
  SetSpriteLabelText(child("title"), data.title)
  -- JSON arrays arrive keyed from 0.
  local i = 0
  while data.items[i] do
    local item = data.items[i]
    items[#items + 1] = item
    local row = CreateSprite("button", GetCurScene())
    SetSpriteName(row, "item" .. i)
    SetSpriteProperty(row, "class", "item")
    SetSpriteProperty(row, "color", item.color)
    SetSpriteProperty(row, "text", item.name)
    SetSpriteProperty(row, "OnSelect", "List_OnPick")
    SetSpriteRect(row, 40, ROW_TOP + i * ROW_HEIGHT, 400, ROW_HEIGHT - 10)
    i = i + 1
  end
  local kept = find(readChoice() or "")
  if kept then show(kept) end
end

function List_OnEvent(message, params)
  if message == MSG_ACTIVATE and #items == 0 then build() end
  return 1
end
