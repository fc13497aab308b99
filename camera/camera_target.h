#pragma once
// What the camera rig follows: the figure it keeps in view, and whether the rig glides along with
// it now (while a hop or a glide carries it). The player is one; the rig needs nothing else of it.
namespace hopper {

class CameraTarget {
public:
    virtual bool CameraMoves() const = 0;

protected:
    ~CameraTarget() = default;
};

}  // namespace hopper
