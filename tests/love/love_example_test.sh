#!/usr/bin/env bash
# The README's LÖVE example, as it stands, run in LÖVE under Xvfb: in a game
# folder with the module beside main.lua, and packed as a .love file with
# the module beside it.  Each must show the gradient on the screen: the
# screenshot of its first frame holds the ImageData's colours, opaque.
# Usage: love_example_test.sh README.md MODULE.so
set -euo pipefail
readme=$1 module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example: the first lua block after the LÖVE heading.
awk '/^### LÖVE, as a worked example/ { on = 1 }
     on && /^```lua$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" > "$work/example.lua"
grep -q 'Quenvaro.paint' "$work/example.lua" || { echo "no example found in $readme" >&2; exit 1; }

make_game() {
  local dir=$1
  mkdir -p "$dir"
  cp "$work/example.lua" "$dir/main.lua"
  # After the example's own love.draw: the screenshot of the first frame,
  # compared with what the ImageData holds, then the exit status.
  cat >> "$dir/main.lua" <<'LUA'

local example_draw = love.draw
local frames = 0
function love.draw()
  example_draw()
  frames = frames + 1
  if frames ~= 2 then return end
  love.graphics.captureScreenshot(function(shot)
    local wrong, coloured = 0, 0
    for y = 5, 175, 17 do
      for x = 3, 317, 13 do
        local r, g, b, a = data:getPixel(x, y)
        local sr, sg, sb = shot:getPixel(x, y)
        if a ~= 1 or math.abs(sr - r) > 1 / 255 or math.abs(sg - g) > 1 / 255
           or math.abs(sb - b) > 1 / 255 then
          wrong = wrong + 1
          if wrong <= 3 then
            print(string.format("(%d, %d): on screen %.3f %.3f %.3f, painted %.3f %.3f %.3f %.3f",
                                x, y, sr, sg, sb, r, g, b, a))
          end
        end
        if r + g + b > 0.5 then coloured = coloured + 1 end
      end
    end
    print(string.format("%d pixels differ from the painted ones, %d of them coloured", wrong, coloured))
    love.event.quit((wrong == 0 and coloured > 0) and 0 or 1)
  end)
end
LUA
  cat > "$dir/conf.lua" <<'LUA'
-- An error ends the run, with its message, rather than waiting on LÖVE's
-- error screen.
function love.errorhandler(message)
  print(debug.traceback("error: " .. tostring(message), 2))
  os.exit(1)
end
function love.conf(t)
  t.window.width, t.window.height = 320, 180
  t.modules.audio, t.modules.sound, t.modules.joystick = false, false, false
end
LUA
}

run() {
  local what=$1; shift
  echo "== $what"
  timeout 60 xvfb-run -a -s "-screen 0 640x480x24" love "$@"
}

make_game "$work/folder"
cp "$module" "$work/folder/"
run "a game folder, the module beside main.lua" "$work/folder"

make_game "$work/packed"
mkdir -p "$work/dist"
(cd "$work/packed" && zip -q -r "$work/dist/game.love" .)
cp "$module" "$work/dist/"
run "a .love file, the module beside it" "$work/dist/game.love"
