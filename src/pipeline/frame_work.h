// The window thread's per-frame memory work: the frame clear, the depth fill,
// the motion blur, the vertex and normal transforms and the presentation copy of
// the render area, each spread over the render pool where the result stays the
// same pixel for pixel. Leaves the order of the frame's steps to renderFrame.
#pragma once

// 1:1 copy of the FrameBuffer to the client surface below the title strip, the
// copy the main loop makes every pass.
void presentRenderArea();
