#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourManage(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
