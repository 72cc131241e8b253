-- The start page's handlers. Element handles come from the page's tree;
-- each handler answers 1 so the event counts as handled.

local taps = 0

function Home_OnTap(button)
  taps = taps + 1
  local counter = FindChildSprite(GetRootSprite(button), "counter")
  if taps == 1 then
    SetSpriteLabelText(counter, "Tapped once")
  else
    SetSpriteLabelText(counter, "Tapped " .. taps .. " times")
  end
  return 1
end

-- The second page slides in from the right; this page stays in the history.
function Home_OnNext(button)
  SetEffect(4)
  LoadScene("ORBITA:\\framework\\detail.xml")
  PageChanged()
  return 1
end
